-- A function of two arguments called 10^5 times.
local function mix(a, b)
  return (a * 3 + b) % 1009
end
local acc = 0
for i = 1, 100000 do
  acc = mix(acc, i)
end
print(acc)
