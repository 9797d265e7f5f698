-- Date-time arithmetic on texts: 10^6 additions of one second, each parsing the previous text
-- and formatting a new one. os.time normalises the fields as the local calendar; the result is
-- formatted back through the same local calendar, and a start in winter keeps daylight-saving
-- changes out of the eleven days covered.
local match, time, date, tonumber = string.match, os.time, os.date, tonumber
local t = "2024:01:01:00:00:00"
for _ = 1, 1000000 do
  local y, mo, d, h, mi, s = match(t, "^(%d+):(%d+):(%d+):(%d+):(%d+):(%d+)$")
  local at = time({year = tonumber(y), month = tonumber(mo), day = tonumber(d),
                   hour = tonumber(h), min = tonumber(mi), sec = tonumber(s) + 1})
  t = date("%Y:%m:%d:%H:%M:%S", at)
end
print(t)
