-- An empty counting loop: a while that only steps its counter, 10^6 passes.
local i = 0
while i < 1000000 do
  i = i + 1
end
print(i)
