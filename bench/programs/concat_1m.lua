-- String concatenation: appends a 64-byte piece 16384 times to build a 1 MiB string with '..'.
local piece = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+-"
local s = ""
for i = 1, 16384 do
  s = s .. piece
end
print(#s)
