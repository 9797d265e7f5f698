// BinaryComp and BinaryUncomp: zlib's one-shot compression and decompression of one buffer's
// data into another, the target's size being the limit of the output.
#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>

#include "engine/errors/errors.h"
#include "functions/data/binary_family.h"

namespace tav {
namespace {

constexpr int kErrCompress = 1592;
constexpr int kErrUncompress = 1593;

// Runs one zlib call from the source's data into a work block of the target's size, copied to
// the target only when the call succeeded: a failure leaves the target as it was. Source and
// target may be the same buffer.
void transform(InterpreterState& st, CallContext& call, int error,
               int (*run)(Bytef*, uLongf*, const Bytef*, uLong, int), int level) {
  BinaryBuffer* source = buffer_arg(st, call, 1);
  if (!source) return;
  BinaryBuffer* target = buffer_arg(st, call, 2);
  if (!target) return;
  std::unique_ptr<Bytef[]> work(new (std::nothrow) Bytef[target->size > 0 ? target->size : 1]);
  if (!work) return set_error(st, error);
  uLongf out = static_cast<uLongf>(target->size);
  if (run(work.get(), &out, source->data, static_cast<uLong>(source->eod), level) != Z_OK)
    return set_error(st, error);
  std::memcpy(target->data, work.get(), out);
  target->eod = static_cast<std::int32_t>(out);
  return_int(call, target->eod);
}

int compress_level(Bytef* d, uLongf* dn, const Bytef* s, uLong sn, int level) {
  return compress2(d, dn, s, sn, level);
}

int uncompress_any(Bytef* d, uLongf* dn, const Bytef* s, uLong sn, int) {
  return uncompress(d, dn, s, sn);
}

}  // namespace

void binary_comp(InterpreterState& st, CallContext& call) {
  transform(st, call, kErrCompress, compress_level, call.args[3].integer);
}

void binary_uncomp(InterpreterState& st, CallContext& call) {
  transform(st, call, kErrUncompress, uncompress_any, 0);
}

}  // namespace tav
