-- Integer arithmetic in a loop: multiply, divide, remainder, 10^6 passes.
local acc = 0
for i = 1, 1000000 do
  acc = (acc * 31 + (i % 1000) * (i % 997) + i // 3) % 1000003
end
print(acc)
