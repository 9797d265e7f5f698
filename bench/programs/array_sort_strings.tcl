# Sorting 10^6 random strings of 8 lower-case letters, read from data/strings_1m.txt.
proc main {} {
    set f [open data/strings_1m.txt]
    set a [split [string trimright [read $f] "\n"] "\n"]
    close $f
    set a [lsort $a]
    return "[lindex $a 0] [lindex $a 500000] [lindex $a 999999]"
}
puts [main]
