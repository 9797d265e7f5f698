# A function of two arguments called 10^5 times.
def mix(a, b):
    return (a * 3 + b) % 1009


def main():
    acc = 0
    for i in range(1, 100001):
        acc = mix(acc, i)
    return acc


print(main())
