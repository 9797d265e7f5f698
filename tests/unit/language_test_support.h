// Running single lines through the tokenizer and the evaluator, for unit tests.
#pragma once

#include <string>

#include "engine/values/conversions.h"
#include "engine/run/evaluator.h"
#include "engine/run/tokenizer.h"
#include "engine/values/type_names.h"
#include "engine/values/variable_table.h"
#include "test_support.h"

namespace tav::test {

class LanguageFixture : public EngineFixture {
 protected:
  // The outcome of a line: "TYPE:text" of its value, or "error NNNN".
  std::string eval(const std::string& line, bool statement_level = true) {
    st.error = 0;
    st.additional_error_info.clear();
    line_ = line;
    set_line(st, line_.c_str());
    get_token(st);
    Value v = empty_value();
    if (!st.error) ProcessSubExpression(st, v, statement_level, false);
    if (st.error) return "error " + std::to_string(st.error);
    std::string text;
    value_as_text(st, v, text);
    std::string out = kind_type_name(v.kind) + ":" + text;
    free_value(st, v);
    return out;
  }
  // Runs a statement and then shows the variable `name` the same way.
  std::string run(const std::string& line, const std::string& name) {
    std::string r = eval(line);
    if (r.rfind("error", 0) == 0) return r;
    return eval(name);
  }

  std::string line_;
};

}  // namespace tav::test
