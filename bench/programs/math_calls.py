# Floating-point calls in a loop: 10^6 sqrt and 10^6 sin.
import math


def main():
    sqrt = math.sqrt
    sin = math.sin
    total = 0.0
    for i in range(1, 1000001):
        total = total + sqrt(i) + sin(i)
    return math.floor(total)


print(main())
