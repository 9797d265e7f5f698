-- String concatenation: appends a 64-byte piece 4096 times to build a 256 KiB string with '..'.
local piece = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+-"
local s = ""
for i = 1, 4096 do
  s = s .. piece
end
print(#s)
