// The elementary floating-point functions: each is one C library routine run under the watch of
// the floating-point fault record; and their registration table.
#include <cmath>

#include "engine/calls/builtins.h"
#include "engine/errors/errors.h"
#include "engine/run/fp_faults.h"
#include "engine/values/number_format.h"

namespace tav {
namespace {

// The value a routine is taken to return after a fault: the hook's choice, so that a script that
// goes on past the error sees the same number in every build.
constexpr double kFaultResult = 1.0;

using Routine = double (*)(double);

// Whether `x` is a pole of the routine: its infinite result there is a singularity, not an
// overflow.
bool logarithm_pole(double x) { return x == 0.0; }
bool no_pole(double) { return false; }

template <Routine routine, bool (*pole)(double) = no_pole>
void elementary(InterpreterState& st, CallContext& call) {
  const double x = call.args[1].real;
  MathCallWatch watch;
  watch.begin();
  double r = routine(x);
  if (int fault = watch.fault(r, pole(x))) {
    return_float(call, kFaultResult);
    return set_error(st, fault);
  }
  if (std::isnan(r)) return set_error(st, kErrFloatNan);
  return_float(call, r);
}

// std::fabs gives -0.0 as +0.0; the sign of a zero stays as it came.
double absolute(double x) { return x < 0.0 ? -x : x; }

// The overload set of each <cmath> name is pinned to the double form.
double acos_of(double x) { return std::acos(x); }
double asin_of(double x) { return std::asin(x); }
double atan_of(double x) { return std::atan(x); }
double cos_of(double x) { return std::cos(x); }
double cosh_of(double x) { return std::cosh(x); }
double sin_of(double x) { return std::sin(x); }
double sinh_of(double x) { return std::sinh(x); }
double tan_of(double x) { return std::tan(x); }
double tanh_of(double x) { return std::tanh(x); }
double exp_of(double x) { return std::exp(x); }
double log_of(double x) { return std::log(x); }
double log10_of(double x) { return std::log10(x); }
double sqrt_of(double x) { return std::sqrt(x); }
double ceil_of(double x) { return std::ceil(x); }
double floor_of(double x) { return std::floor(x); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registration

extern const BuiltinRow kMathBuiltins[] = {
    {"acos", elementary<acos_of>},
    {"asin", elementary<asin_of>},
    {"atan", elementary<atan_of>},
    {"ceiling", elementary<ceil_of>},
    {"cos", elementary<cos_of>},
    {"cosh", elementary<cosh_of>},
    {"exp", elementary<exp_of>},
    {"fabs", elementary<absolute>},
    {"floor", elementary<floor_of>},
    {"log10", elementary<log10_of, logarithm_pole>},
    {"loge", elementary<log_of, logarithm_pole>},
    {"sin", elementary<sin_of>},
    {"sinh", elementary<sinh_of>},
    {"sqrt", elementary<sqrt_of>},
    {"tan", elementary<tan_of>},
    {"tanh", elementary<tanh_of>},
    {"", nullptr},
};

}  // namespace tav
