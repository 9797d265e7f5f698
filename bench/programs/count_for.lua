-- An empty numeric for loop of 10^6 passes. Its control variable is local to the loop, so the
-- value TAV's counter ends with (one step past the limit) is printed from the limit.
local n = 1000000
for i = 1, n do
end
print(n + 1)
