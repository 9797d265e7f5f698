# Substring, search, replace and case conversion, 10^5 passes over a short lower-case text.
# Positions count from 1 as in TAV: string first gives -1 for "not there", so 1 + it gives 0.
proc main {} {
    set text "the quick brown fox jumps over the lazy dog"
    set total 0
    set r ""
    for {set i 1} {$i <= 100000} {incr i} {
        set start [expr {$i % 39}]
        set w [string range $text $start [expr {$start + 3}]]
        set p [expr {[string first $w $text] + 1}]
        set big [string toupper $w]
        set r [string map [list $w $big] $text]
        set q [expr {[string first $big $r] + 1}]
        set l [string tolower $r]
        set total [expr {$total + $p + $q + [string first $big $l] + 1 + [string length $l]}]
    }
    return "$total $r"
}
puts [main]
