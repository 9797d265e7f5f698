-- Every item in turn of a comma-separated list of 10^4 six-letter items (data/words_10k.txt),
-- each found by walking the list from its start, as ItemExtract does.
local words = {}
for line in io.lines("data/words_10k.txt") do words[#words + 1] = line end
local items = table.concat(words, ",")
local total = 0
for i = 0, 9999 do
  local start = 1
  for _ = 1, i do start = items:find(",", start, true) + 1 end
  local stop = items:find(",", start, true)
  local item = items:sub(start, (stop or #items + 1) - 1)
  total = total + (item:find("a", 1, true) or 0)
end
print(total)
