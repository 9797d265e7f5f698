# Integer arithmetic in a loop: multiply, divide, remainder, 10^6 passes.
def main():
    acc = 0
    for i in range(1, 1000001):
        acc = (acc * 31 + (i % 1000) * (i % 997) + i // 3) % 1000003
    return acc


print(main())
