-- Sorting 10^6 random integers below 2^31, read from data/ints_1m.txt.
local a = {}
for line in io.lines("data/ints_1m.txt") do a[#a + 1] = tonumber(line) end
table.sort(a)
print(string.format("%d %d %d", a[1], a[500001], a[1000000]))
