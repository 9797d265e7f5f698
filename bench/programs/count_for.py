# An empty for loop of 10^6 passes. The result is the value TAV's counter ends with, one step
# past the limit; Python leaves the last value in the variable, hence the + 1.
def main():
    i = 0
    for i in range(1, 1000001):
        pass
    return i + 1


print(main())
