// User-defined functions: definitions registered by the run loop, calls with their own variable
// frame, and Call, which runs a script file in the current instance.
#include "engine/run/evaluator.h"
#include "engine/calls/user_functions.h"

#include <cstring>
#include <optional>
#include <string>

#include "engine/values/array_record.h"
#include "engine/calls/builtins.h"
#include "engine/calls/first_line.h"
#include "engine/values/conversions.h"
#include "engine/errors/error_reporting.h"
#include "engine/errors/errors.h"
#include "engine/host/parse_data.h"
#include "engine/host/script_loader.h"
#include "engine/host/script_preparation.h"
#include "engine/run/script_text.h"
#include "engine/run/script_run.h"
#include "engine/values/string_heap.h"
#include "engine/run/tokenizer.h"
#include "engine/values/variable_table.h"
#include "platform/memory_blocks.h"
#include "platform/system.h"

namespace tav {
namespace {

constexpr int kErrFunctionRecordMemory = 1733;

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

bool valid_name(std::string_view n) {
  if (n.empty() || n.size() > kMaxNameLength) return false;
  for (char c : n)
    if (!is_name_char(c)) return false;
  return true;
}

// ---- variable frames of function calls ---------------------------------------------------

// Slot 0 of a frame's table: nameless, UNINITIALIZED, integer -1.
void ready_slot_zero(void* records) {
  VarRecord& r0 = static_cast<VarRecord*>(records)[0];
  r0.kind = kind::kUninitialized;
  r0.integer = -1;
}

// Clears the first `count` records of a frame's table and makes slot 0 ready. A call's frame
// mostly uses a few records: those are cleared with stores of their known size, without a call.
void clear_records(void* records, std::uint16_t count) {
  auto* r = static_cast<VarRecord*>(records);
  switch (count) {
    case 4: std::memset(&r[3], 0, sizeof(VarRecord)); [[fallthrough]];
    case 3: std::memset(&r[2], 0, sizeof(VarRecord)); [[fallthrough]];
    case 2: std::memset(&r[1], 0, sizeof(VarRecord)); [[fallthrough]];
    case 1: std::memset(&r[0], 0, sizeof(VarRecord)); [[fallthrough]];
    case 0: break;
    default: std::memset(r, 0, std::size_t{count} * sizeof(VarRecord));
  }
  ready_slot_zero(records);
}

// A new frame of the current table's capacity; its index, or -1 with 1672.
int create_frame(InterpreterState& st) {
  std::size_t bytes = std::size_t{st.var_capacity} * sizeof(VarRecord);
  for (int i = fast_paths(st) ? st.frames_in_use_below : 1; i < kMaxFrames; ++i) {
    if (st.frames[i].table != 0) continue;
    SpareFrameTable spare;
    while (!spare.table && !st.spare_frame_tables.empty()) {
      spare = st.spare_frame_tables.back();
      st.spare_frame_tables.pop_back();
      bool fits = fast_paths(st) ? spare.capacity >= st.var_capacity
                                 : platform::mem_size(spare.table) >= bytes;
      if (!fits) {
        platform::mem_unlock(spare.table);
        platform::mem_free(spare.table);
        spare = SpareFrameTable{};
      }
    }
    if (!spare.table) {
      spare.table = platform::mem_alloc(bytes);
      if (!spare.table) break;
      spare.records = platform::mem_lock(spare.table);
      if (!spare.records) {
        platform::mem_free(spare.table);
        break;
      }
      ready_slot_zero(spare.records);
    }
    st.frames[i] = FrameEntry{spare.table, ++st.frame_generation, platform::tick_count(),
                              st.var_capacity, 1, kNoSlot, spare.records};
    if (!st.name_index[i].empty()) st.name_index[i].clear();
    st.frames_in_use_below = i + 1;
    return i;
  }
  set_error(st, kErrFrameMemory);
  return -1;
}

// The usual call: a spare table becomes a new frame and the current one at once, as
// create_frame and then switch_frame would make it (the current table is held, or the host's,
// which is kept for the way back). -1, with nothing changed, when the call is not the usual one.
int enter_spare_frame(InterpreterState& st) {
  if (!fast_paths(st) || !st.vars || st.spare_frame_tables.empty()) return -1;
  const SpareFrameTable spare = st.spare_frame_tables.back();
  FrameEntry& from = st.frames[st.current_frame];
  if (spare.capacity < st.var_capacity || !(from.held || st.current_frame == 0)) return -1;
  int i = st.frames_in_use_below;
  while (i < kMaxFrames && st.frames[i].table != 0) ++i;
  if (i >= kMaxFrames || i == st.current_frame) return -1;
  st.spare_frame_tables.pop_back();
  if (!from.held) from.held = st.vars;
  from.in_use = st.var_in_use;
  from.stamp = st.var_stamp;
  st.frames[i] = FrameEntry{spare.table, ++st.frame_generation, 0, st.var_capacity, 1, kNoSlot,
                            spare.records};
  st.frames[i].tick_pending = true;
  if (!st.name_index[i].empty()) st.name_index[i].clear();
  st.frames_in_use_below = i + 1;
  st.current_frame = i;
  st.vars = static_cast<VarRecord*>(spare.records);
  st.var_in_use = 1;
  renew_slot_stamp(st);
  return i;
}

// The frame's variables have been released; its table is cleared where it was used and kept.
void destroy_frame(InterpreterState& st, int index) {
  if (!st.name_index[index].empty()) st.name_index[index].clear();
  FrameEntry& f = st.frames[index];
  if (f.held && fast_paths(st) && st.spare_frame_tables.size() < kMaxFrames) {
    clear_records(f.held, f.in_use);
    st.spare_frame_tables.push_back(SpareFrameTable{f.table, f.held, f.capacity});
  } else {
    if (f.held) platform::mem_unlock(f.table);
    platform::mem_free(f.table);
  }
  f = FrameEntry{};
  if (index < st.frames_in_use_below) st.frames_in_use_below = index;
}

// The usual way back from a call: the frame made by enter_spare_frame is current, its table
// goes back to the spare ones and the caller's held table becomes current, as
// release_frame_variables, switch_frame and destroy_frame would leave them one after the other.
// False, with nothing changed, when the way back is not the usual one.
[[gnu::flatten]] bool leave_spare_frame(InterpreterState& st, int frame, int caller) {
  FrameEntry& f = st.frames[frame];
  const FrameEntry& to = st.frames[caller];
  // (The caller's frame was current when `frame` was made: they are never the same.)
  if (!fast_paths(st) || st.current_frame != frame || !f.held || f.held != st.vars ||
      to.table == 0 || !to.held ||
      st.spare_frame_tables.size() >= kMaxFrames)
    return false;
  // The table is cleared below: only what owns something of the heap is let go of here.
  for (std::uint16_t i = 1; i < st.var_in_use; ++i) {
    const VarRecord& r = st.vars[i];
    if ((r.text | r.wtext) != 0 && r.kind != 0) drop_var(st, i);
  }
  if (!st.name_index[frame].empty()) st.name_index[frame].clear();
  clear_records(f.held, st.var_in_use);
  st.spare_frame_tables.push_back(SpareFrameTable{f.table, f.held, f.capacity});
  f = FrameEntry{};
  if (frame < st.frames_in_use_below) st.frames_in_use_below = frame;
  enter_held_table(st, caller);
  return true;
}

// Lets go of every variable of the current frame. A frame whose table goes back to the spare
// ones is cleared there: a variable that owns nothing of the heap needs nothing here.
void release_frame_variables(InterpreterState& st) {
  bool cleared_later = fast_paths(st) && st.frames[st.current_frame].held;
  for (std::uint16_t i = 1; i < st.var_in_use; ++i) {
    const VarRecord& r = st.vars[i];
    if (r.kind != 0 && !(cleared_later && r.text == 0 && r.wtext == 0)) drop_var(st, i);
  }
}

// Gives a text back its saved value; most are empty before and after, and stay untouched.
void put_back(std::string& text, const std::string& saved) {
  if (text.size() != saved.size() || text != saved) text = saved;
}

// The caller's texts that a call must give back unchanged. Mostly all three are empty before
// and after the call: then none is copied.
struct SavedTexts {
  std::string multiline_rest, cancel_function, error_function;
};

// The caller's context that a call must give back unchanged. The tokenizer's state is kept
// only for a caller that reads its line through the tokenizer: compiled code reads none of it.
struct SavedContext {
  std::optional<TokenSnapshot> tok;
  std::optional<SavedTexts> texts;  // none when they were all empty
  int single_if;
  bool loop_context;
  int cancel_mode, error_mode;
  int current_function;
  std::size_t depth;
  bool tok_reads_rest;  // the caller's tokens come from the rest of a multi-line string line

  [[gnu::always_inline]] SavedContext(const InterpreterState& st, bool keep_tokens)
      : single_if(st.single_if), loop_context(st.loop_context),
        cancel_mode(st.cancel_handler_mode), error_mode(st.error_handler_mode),
        current_function(st.current_function), depth(st.structs.size()),
        tok_reads_rest(keep_tokens && st.tok.line == st.multiline_rest.c_str()) {
    if (!st.multiline_rest.empty() || !st.cancel_handler_function.empty() ||
        !st.error_handler_function.empty())
      texts.emplace(SavedTexts{st.multiline_rest, st.cancel_handler_function,
                               st.error_handler_function});
    if (keep_tokens) tok.emplace(st.tok);
  }

  void restore(InterpreterState& st) const {
    if (texts) {
      put_back(st.multiline_rest, texts->multiline_rest);
      put_back(st.cancel_handler_function, texts->cancel_function);
      put_back(st.error_handler_function, texts->error_function);
    } else {
      if (!st.multiline_rest.empty()) st.multiline_rest.clear();
      if (!st.cancel_handler_function.empty()) st.cancel_handler_function.clear();
      if (!st.error_handler_function.empty()) st.error_handler_function.clear();
    }
    if (tok) {
      tok->restore(st.tok);
      if (tok_reads_rest) st.tok.line = st.multiline_rest.c_str();
    }
    st.single_if = single_if;
    st.loop_context = loop_context;
    st.cancel_handler_mode = cancel_mode;
    st.error_handler_mode = error_mode;
    st.current_function = current_function;
    if (st.structs.size() > depth) st.structs.resize(depth);
  }
};

[[gnu::always_inline]] inline bool push_call_entry(InterpreterState& st, std::uint16_t code) {
  if (st.structs.size() >= structure::kMaxDepth) {
    set_error(st, kErrNestingTooDeep);
    return false;
  }
  StructEntry& e = st.structs.emplace_back();  // made in place, cleared
  e.code = code;
  e.function = static_cast<std::int16_t>(st.current_function);
  e.loop_flag = st.loop_context ? 1 : 0;
  e.enumerator = kNoSlot;
  return true;
}

// The slot of parameter k of a function's new frame. The frame holds only the parameters
// before it, each in the slot after the last, so one whose name none of them has takes the next
// slot without a look-up, as creating it would; a repeated name is looked up. `live`: the
// parameters before it all hold a value (none left its slot free for the next to take).
std::uint16_t parameter_slot(InterpreterState& st, const UserFunction& f, int k, bool fresh,
                             bool live) {
  if (fresh && live && f.distinct_parameters && st.var_in_use == k + 1 && st.vars &&
      st.var_in_use + 1 < st.var_capacity) {
    // What create_absent_var does once it has found none of the names before.
    std::uint16_t slot = st.var_in_use++;
    VarRecord& r = st.vars[slot];
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.name, f.parameter_keys[k].data(), sizeof r.name);
    r.integer = -1;
    r.kind = kind::kUninitialized;
    return slot;
  }
  if (fresh && st.var_in_use == k + 1 && static_cast<std::size_t>(k) < f.parameter_keys.size()) {
    std::uint16_t slot = create_absent_var(st, f.parameter_keys[k].data());
    if (slot != kNoSlot) return slot;
  }
  return create_var(st, f.parameters[k], false);
}

// Copies the arguments into the parameters; false with the error set when one cannot be made.
// `laid_out`: the new frame holds every parameter, each live in the slot after the one before
// (its slots are then those of every other such frame of the function).
bool bind_parameters(InterpreterState& st, const UserFunction& f, const Value* args, int argc,
                     bool fresh, bool& laid_out) {
  int n = std::min(argc, static_cast<int>(f.parameters.size()));
  bool live = true;
  int k = 0;
  if (fresh && f.distinct_parameters && st.vars && st.var_in_use == 1 && n + 1 < st.var_capacity) {
    // Leading numbers become their parameters' records whole, as the loop below would leave
    // them: named, in the next slot, holding the number and nothing of the heap.
    // Read once: the stores into the records could otherwise be taken to change them.
    VarRecord* records = st.vars + 1;
    const std::array<char, 32>* keys = f.parameter_keys.data();
    for (; k < n; ++k) {
      const Value& a = args[k + 1];
      if ((a.text | a.wtext) != 0 || (a.kind & kind::kArray) || a.kind == 0) break;
      VarRecord& r = records[k];
      r.variant = a.variant;
      r.real = a.real;
      r.integer = a.integer;
      r.kind = a.kind;
      r.text = 0;
      r.wtext = 0;
      r.reserved = 0;
      std::memcpy(r.name, keys[k].data(), sizeof r.name);
    }
    st.var_in_use = static_cast<std::uint16_t>(k + 1);
  }
  for (; k < n; ++k) {
    std::uint16_t slot = parameter_slot(st, f, k, fresh, live);
    if (slot == kNoSlot) return false;
    const Value& a = args[k + 1];
    if (fresh && a.text == 0 && a.wtext == 0 && !(a.kind & kind::kArray) &&
        st.vars[slot].kind == kind::kUninitialized) {
      copy_shared_fields(st.vars[slot], a);  // a number: nothing of the heap to copy or free
      live = live && st.vars[slot].kind != 0;
      continue;
    }
    Value copy = empty_value();
    if (!duplicate_value(st, a, copy)) return false;
    assign_var_value(st, slot, copy);
    live = live && st.vars[slot].kind != 0;
  }
  laid_out = fresh && live && f.distinct_parameters && n == static_cast<int>(f.parameters.size()) &&
             st.var_in_use == n + 1;
  return true;
}

// The value a Return handed back, or INT 0.
[[gnu::always_inline]] inline Value take_return_value(InterpreterState& st) {
  Value result;
  if (st.return_with_value) {
    result = st.return_value;
    st.return_value = empty_value();
    st.return_with_value = false;
  } else {
    free_value(st, st.return_value);
    result = empty_value();
    result.kind = kind::kInt;
    result.integer = 0;
  }
  result.slot = kNoSlot;  // it may have come from a variable of a frame that is gone
  result.frame = -1;
  return result;
}

}  // namespace

bool parse_definition_line(InterpreterState& st, std::string_view line, bool subroutine,
                           UserFunction& f) {
  int syntax = subroutine ? kErrDefineSubroutineSyntax : kErrDefineFunctionSyntax;
  std::string_view rest = line.substr(subroutine ? 17 : 15);  // past "#DefineSubroutine"
  rest = trim(rest);
  std::size_t end = 0;
  while (end < rest.size() && !is_blank(rest[end]) && rest[end] != '(') ++end;
  std::string_view name = rest.substr(0, end);
  rest = trim(rest.substr(end));
  if (!valid_name(name) || rest.empty() || rest[0] != '(') {
    set_error(st, syntax);
    return false;
  }
  std::size_t close = rest.find(')');
  if (close == std::string_view::npos) {
    set_error(st, syntax);
    return false;
  }
  std::string_view list = rest.substr(1, close - 1);
  std::string_view after = trim(rest.substr(close + 1));
  if (!after.empty() && after[0] != ';') {
    set_error(st, syntax);
    return false;
  }
  f.name = lower_ascii(name);
  f.subroutine = subroutine;
  f.parameters.clear();
  if (!trim(list).empty()) {
    for (;;) {
      std::size_t comma = list.find(',');
      std::string_view p = trim(list.substr(0, comma));
      if (!valid_name(p) || f.parameters.size() >= kMaxArguments) {
        set_error(st, syntax);
        return false;
      }
      f.parameters.push_back(lower_ascii(p));
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  return true;
}

bool register_definition(InterpreterState& st, UserFunction f, const std::uint8_t* bytes,
                         std::size_t size) {
  for (const std::string& n : st.user_function_names)
    if (n == f.name) return true;  // the first definition of a name stands
  if (st.user_functions.size() >= kMaxUserFunctions) {
    set_error(st, kErrTooManyFunctions);
    return false;
  }
  platform::MemHandle body = platform::mem_alloc(size + 1);
  if (!body) {
    set_error(st, kErrFunctionRecordMemory);
    return false;
  }
  {
    platform::MemLock lock(body);
    auto* p = lock.as<std::uint8_t>();
    if (size) std::memcpy(p, bytes, size);
    // The terminating NUL is scrambled like the body, for the body's key.
    p[size] = scramble_tables().p[0] ^ static_cast<std::uint8_t>((f.key + size) & 0xFF);
  }
  f.body = body;
  if (fast_paths(st)) {
    f.held_body = static_cast<const std::uint8_t*>(platform::mem_lock(body));
    for (const std::string& p : f.parameters) {
      char name[32];
      if (!normalize_var_name(p, name)) break;
      std::array<char, 32> key;
      std::memcpy(key.data(), name, sizeof name);
      f.parameter_keys.push_back(key);
    }
    f.distinct_parameters = f.parameter_keys.size() == f.parameters.size();
    for (std::size_t i = 0; i < f.parameter_keys.size(); ++i) {
      if (f.parameter_keys[i][0] == '\0') f.distinct_parameters = false;
      for (std::size_t j = 0; j < i; ++j)
        if (f.parameter_keys[i] == f.parameter_keys[j]) f.distinct_parameters = false;
    }
  }
  f.body_size = static_cast<std::uint32_t>(size + 1);
  ++st.names_generation;  // lines read before may have taken the name for a variable
  st.user_function_names.push_back(f.name);
  st.user_functions.push_back(std::move(f));
  return true;
}

bool call_user_function(InterpreterState& st, int number, const Value* args, int argc,
                        Value& out, bool keep_tokens) {
  if (number < 0 || number >= static_cast<int>(st.user_functions.size())) {
    set_error(st, kErrFunctionNotDefined);
    return false;
  }
  // Only what is needed once the body has run is copied out: a definition made while the body
  // runs may move the table. The parameters are bound before anything can run.
  UserFunction& f = st.user_functions[number];
  const bool subroutine = f.subroutine;
  const platform::MemHandle body_handle = f.body;
  const std::uint8_t* held_body = fast_paths(st) ? f.held_body : nullptr;
  const std::uint32_t body_size = f.body_size;
  const std::uint8_t key = f.key;
  if (!body_handle) {
    set_error(st, kErrFunctionBody);
    return false;
  }
  SavedContext saved(st, keep_tokens || !fast_paths(st));
  if (!push_call_entry(st, structure::kFunctionCall)) return false;
  int caller_frame = st.current_frame;
  int frame = -1;
  if (!subroutine && (frame = enter_spare_frame(st)) < 0) {
    frame = create_frame(st);
    if (frame < 0) {
      saved.restore(st);
      return false;
    }
    if (!switch_frame(st, frame)) {
      destroy_frame(st, frame);
      saved.restore(st);
      set_error(st, kErrFrameLock);
      return false;
    }
  }
  st.cancel_handler_mode = 0;
  st.error_handler_mode = 0;
  st.current_function = number;
  st.loop_context = false;
  free_value(st, st.return_value);
  st.return_with_value = false;

  bool laid_out = false;
  if (bind_parameters(st, f, args, argc, !subroutine && fast_paths(st), laid_out)) {
    // Nothing has run yet: `f` is still where it was.
    if (laid_out) {
      std::uint64_t& shared = f.layout_stamp;
      if (shared == 0) shared = new_layout_stamp(st);
      st.var_stamp = shared;
    }
    LineMemos*& kept = f.memos;
    LineMemos* memos = kept && fast_paths(st) ? kept : &st.function_memos[number];
    kept = memos;
    if (held_body) {
      RunTakeover from;
      int leading = run_leading_lines(st, *memos, from);
      if (leading != first_line::kReturned) {
        const ScriptBody run{held_body, body_size, key, number};
        if (leading == first_line::kTakeOver) {
          run_script_from(st, run, *memos, from);
        } else {
          run_script(st, run, memos);
        }
      }
    } else if (platform::MemLock body(body_handle); body) {
      run_script(st, ScriptBody{body.as<std::uint8_t>(), body_size, key, number}, memos);
    } else {
      set_error(st, kErrFrameLock);
    }
  }
  int body_error = st.error;
  Value result = take_return_value(st);
  if (!subroutine && !leave_spare_frame(st, frame, caller_frame)) {
    release_frame_variables(st);
    if (!switch_frame(st, caller_frame) && body_error == 0) body_error = kErrFrameLock;
    destroy_frame(st, frame);
  }
  saved.restore(st);
  if (body_error != 0) {
    free_value(st, result);
    // An error inside the body has been reported there; the caller only stops.
    if (body_error != kErrorExit && body_error != kErrCancel) {
      st.error = kErrFunctionFailed;
      st.user_error_code = kErrFunctionFailed;
    } else {
      st.error = body_error;
    }
    return false;
  }
  out = result;
  return true;
}

bool call_script(InterpreterState& st, std::string_view file, const Value& parameters,
                 Value& out) {
  ++st.call_depth;
  if (parameters.kind & kind::kUnicode) {
    parse_data(st, heap_wtext(st, parameters.wtext));
  } else {
    parse_data(st, heap_text(st, parameters.text));
  }
  if (st.error) {
    --st.call_depth;
    return false;
  }
  std::string path(file);
  if (!platform::file_exists(path)) {
    std::string beside = platform::join_path(platform::directory_of(st.main_script_path), path);
    std::string searched = platform::search_path_for(path);
    path = !platform::is_absolute_path(path) && platform::file_exists(beside) ? beside : searched;
  }
  if (path.empty() || !platform::file_exists(path)) {
    --st.call_depth;
    set_error(st, kErrCallFileNotFound);
    return false;
  }
  SavedContext saved(st, true);
  std::string saved_path = st.main_script_path;
  if (!push_call_entry(st, structure::kCall)) {
    --st.call_depth;
    return false;
  }
  st.loop_context = false;
  st.main_script_path = path;
  st.cancel_handler_mode = 0;
  st.error_handler_mode = 0;
  free_value(st, st.return_value);
  st.return_with_value = false;

  call_script_file(st, path);
  int run_error = st.error;
  Value result = take_return_value(st);
  st.main_script_path = saved_path;
  saved.restore(st);
  --st.call_depth;
  if (run_error != 0) {
    free_value(st, result);
    if (run_error != kErrorExit && run_error != kErrCancel) {
      st.error = kErrCalledFileFailed;
      st.user_error_code = kErrCalledFileFailed;
    } else {
      st.error = run_error;
    }
    return false;
  }
  out = result;
  return true;
}

void free_user_functions(InterpreterState& st) {
  for (UserFunction& f : st.user_functions) {
    if (f.held_body) platform::mem_unlock(f.body);
    if (f.body) platform::mem_free(f.body);
    f.body = 0;
    f.held_body = nullptr;
  }
  st.user_functions.clear();
  st.user_function_names.clear();
  st.function_memos.clear();
  for (const SpareFrameTable& t : st.spare_frame_tables) {
    platform::mem_unlock(t.table);
    platform::mem_free(t.table);
  }
  st.spare_frame_tables.clear();
  ++st.names_generation;
}

// ---- built-ins ---------------------------------------------------------------------------

namespace {

void call_builtin(InterpreterState& st, CallContext& call) {
  std::string file(heap_text(st, call.args[1].text));
  call_script(st, file, call.args[2], call.result);
}

void parse_data_builtin(InterpreterState& st, CallContext& call) {
  int n = call.unicode ? parse_data(st, heap_wtext(st, call.args[1].wtext))
                       : parse_data(st, heap_text(st, call.args[1].text));
  if (n >= 0) return_int(call, n);
}

}  // namespace

extern const BuiltinRow kUserFunctionBuiltins[] = {
    {"call", call_builtin},
    {"parsedata", parse_data_builtin},
    {"", nullptr},
};

}  // namespace tav
