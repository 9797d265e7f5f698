-- Sorting a comma-separated list of 10^5 random six-letter items, joined from
-- data/words_100k.txt, back into a list.
local words = {}
for line in io.lines("data/words_100k.txt") do words[#words + 1] = line end
local items = table.concat(words, ",")
local parts = {}
for item in items:gmatch("[^,]+") do parts[#parts + 1] = item end
table.sort(parts)
local ordered = table.concat(parts, ",")
local back = {}
for item in ordered:gmatch("[^,]+") do back[#back + 1] = item end
print(back[1] .. " " .. back[50001] .. " " .. back[#back])
