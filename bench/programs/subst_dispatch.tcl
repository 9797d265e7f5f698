# Tcl substitutes much as TAV does: the variable is read by a computed name, and the operator
# is put into the text of an unbraced expression, which is parsed again on every pass.
proc main {} {
    set op0 "+"
    set op1 "-"
    set op2 "*"
    set op3 "%"
    set acc 0
    for {set i 1} {$i <= 100000} {incr i} {
        set k [expr {$i % 4}]
        set op [set op$k]
        set v [expr "($i % 97) $op 7"]
        if {$v > 300} {
            set acc [expr {$acc + 1}]
        } elseif {$v > 50} {
            set acc [expr {$acc + 2}]
        } else {
            set acc [expr {$acc + 3}]
        }
        switch -- $k {
            0 { set acc [expr {$acc + $v}] }
            1 { set acc [expr {$acc - $v}] }
            2 { set acc [expr {$acc + $v / 2}] }
            3 { set acc [expr {$acc + $v * 3}] }
        }
    }
    return $acc
}
puts [main]
