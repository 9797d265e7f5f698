-- Floating-point calls in a loop: 10^6 sqrt and 10^6 sin.
local sqrt, sin = math.sqrt, math.sin
local total = 0.0
for i = 1, 1000000 do
  total = total + sqrt(i) + sin(i)
end
print(math.floor(total))
