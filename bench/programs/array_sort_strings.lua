-- Sorting 10^6 random strings of 8 lower-case letters, read from data/strings_1m.txt.
local a = {}
for line in io.lines("data/strings_1m.txt") do a[#a + 1] = line end
table.sort(a)
print(a[1] .. " " .. a[500001] .. " " .. a[1000000])
