# Sorting a comma-separated list of 10^5 random six-letter items, joined from
# data/words_100k.txt, back into a list.
proc main {} {
    set f [open data/words_100k.txt]
    set items [join [split [string trimright [read $f] "\n"] "\n"] ","]
    close $f
    set ordered [join [lsort [split $items ","]] ","]
    set parts [split $ordered ","]
    return "[lindex $parts 0] [lindex $parts 50000] [lindex $parts end]"
}
puts [main]
