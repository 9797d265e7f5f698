-- The counterpart of TAV's % substitution: the variable is picked by a computed name from a
-- table, and the operator text chooses a function; if/elseif chains do the dispatch.
local operators = {
  ["+"] = function(a, b) return a + b end,
  ["-"] = function(a, b) return a - b end,
  ["*"] = function(a, b) return a * b end,
  ["mod"] = function(a, b) return a % b end,
}
local names = {op0 = "+", op1 = "-", op2 = "*", op3 = "mod"}
local acc = 0
for i = 1, 100000 do
  local k = i % 4
  local op = names["op" .. k]
  local v = operators[op](i % 97, 7)
  if v > 300 then
    acc = acc + 1
  elseif v > 50 then
    acc = acc + 2
  else
    acc = acc + 3
  end
  if k == 0 then
    acc = acc + v
  elseif k == 1 then
    acc = acc - v
  elseif k == 2 then
    acc = acc + v // 2
  elseif k == 3 then
    acc = acc + v * 3
  end
end
print(acc)
