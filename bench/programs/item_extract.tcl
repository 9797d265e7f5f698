# Every item in turn of a comma-separated list of 10^4 six-letter items (data/words_10k.txt),
# each found by walking the list from its start, as ItemExtract does.
proc main {} {
    set f [open data/words_10k.txt]
    set items [join [split [string trimright [read $f] "\n"] "\n"] ","]
    close $f
    set total 0
    for {set i 0} {$i < 10000} {incr i} {
        set start 0
        for {set k 0} {$k < $i} {incr k} {
            set start [expr {[string first "," $items $start] + 1}]
        }
        set end [string first "," $items $start]
        if {$end < 0} {set end [string length $items]}
        set item [string range $items $start [expr {$end - 1}]]
        incr total [expr {[string first "a" $item] + 1}]
    }
    return $total
}
puts [main]
