# The counterpart of TAV's % substitution: the variable is picked by a computed name from a
# dictionary, and the operator text chooses a function; if/elif chains do the dispatch.
import operator

OPERATORS = {"+": operator.add, "-": operator.sub, "*": operator.mul, "mod": operator.mod}


def main():
    names = {"op0": "+", "op1": "-", "op2": "*", "op3": "mod"}
    acc = 0
    for i in range(1, 100001):
        k = i % 4
        op = names["op%d" % k]
        v = OPERATORS[op](i % 97, 7)
        if v > 300:
            acc = acc + 1
        elif v > 50:
            acc = acc + 2
        else:
            acc = acc + 3
        if k == 0:
            acc = acc + v
        elif k == 1:
            acc = acc - v
        elif k == 2:
            acc = acc + v // 2
        elif k == 3:
            acc = acc + v * 3
    return acc


print(main())
