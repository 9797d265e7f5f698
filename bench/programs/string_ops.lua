-- Substring, search, replace and case conversion, 10^5 passes over a short lower-case text.
-- The pieces searched for and replaced are letters and spaces only, so plain find and gsub
-- patterns match them literally; "not there" counts as position 0 as in TAV.
local text = "the quick brown fox jumps over the lazy dog"
local total = 0
local r = ""
for i = 1, 100000 do
  local start = 1 + i % 39
  local w = text:sub(start, start + 3)
  local p = text:find(w, 1, true) or 0
  local big = w:upper()
  r = text:gsub(w, big)
  local q = r:find(big, 1, true) or 0
  local l = r:lower()
  total = total + p + q + (l:find(big, 1, true) or 0) + #l
end
print(total .. " " .. r)
