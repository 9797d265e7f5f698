// The menu bar of a running automation server, driven through its dispatch interface:
// "CommandBars" -> "ActiveMenuBar", then per caption "Controls" -> "Item", descending through
// each control's "CommandBar", and finally the last control's "Execute".
#ifdef _WIN32

#include "functions/system/menu_automation.h"

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <string>
#include <vector>

namespace tav::menus {
namespace {

constexpr std::size_t kMaxCaption = 200;

// Owns one interface pointer: released on every way out of the walk.
class Dispatch {
 public:
  Dispatch() = default;
  explicit Dispatch(IDispatch* p) : p_(p) {}
  Dispatch(const Dispatch&) = delete;
  Dispatch& operator=(const Dispatch&) = delete;
  Dispatch(Dispatch&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Dispatch& operator=(Dispatch&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  ~Dispatch() { reset(); }
  IDispatch* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  IDispatch* p_ = nullptr;
};

// Owns a VARIANT (and whatever it holds).
struct Variant {
  VARIANT v;
  Variant() { VariantInit(&v); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&v); }
};

// Balances the apartment set up for the walk; a thread already in another apartment is used
// as it is.
class ComApartment {
 public:
  ComApartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (ok_) CoUninitialize();
  }

 private:
  bool ok_;
};

std::wstring wide(std::string_view ansi) {
  if (ansi.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), out.data(), n);
  return out;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// The captions of the path, blanks and tabs around each trimmed; false for an empty path or a
// caption that is empty or too long.
bool split_path(std::string_view path, std::vector<std::wstring>& captions) {
  for (;;) {
    const std::size_t bar = path.find('|');
    std::string_view part = path.substr(0, bar);
    while (!part.empty() && blank(part.front())) part.remove_prefix(1);
    while (!part.empty() && blank(part.back())) part.remove_suffix(1);
    if (part.empty() || part.size() > kMaxCaption) return false;
    captions.push_back(wide(part));
    if (bar == std::string_view::npos) return true;
    path.remove_prefix(bar + 1);
  }
}

// Calls member `name` of `object` with the given arguments (in the order written; the
// interface takes them last first) and keeps the result in `result`.
bool call(IDispatch* object, const wchar_t* name, WORD kind, std::vector<VARIANT>& args,
          Variant& result) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return false;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                    static_cast<UINT>(reversed.size()), 0};
  return SUCCEEDED(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, &result.v,
                                  nullptr, nullptr));
}

// The object that member `name` gives; empty when the call fails or gives no object.
Dispatch fetch(IDispatch* object, const wchar_t* name, WORD kind, std::vector<VARIANT> args = {}) {
  Variant result;
  if (!call(object, name, kind, args, result)) return {};
  if (result.v.vt != VT_DISPATCH || !result.v.pdispVal) return {};
  IDispatch* p = result.v.pdispVal;
  p->AddRef();
  return Dispatch(p);
}

// The control of `bar` captioned `caption`: bar.Controls.Item(caption).
Dispatch control_of(IDispatch* bar, const std::wstring& caption) {
  Dispatch controls = fetch(bar, L"Controls", DISPATCH_PROPERTYGET);
  if (!controls) return {};
  BSTR text = SysAllocStringLen(caption.data(), static_cast<UINT>(caption.size()));
  if (!text) return {};
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_BSTR;
  arg.bstrVal = text;
  Dispatch item = fetch(controls.get(), L"Item", DISPATCH_PROPERTYGET | DISPATCH_METHOD, {arg});
  SysFreeString(text);
  return item;
}

Dispatch running_object(std::string_view program_id) {
  const std::wstring id = wide(program_id);
  CLSID clsid{};
  if (id.empty() || FAILED(CLSIDFromProgID(id.c_str(), &clsid))) return {};
  IUnknown* unknown = nullptr;
  if (FAILED(GetActiveObject(clsid, nullptr, &unknown)) || !unknown) return {};
  IDispatch* dispatch = nullptr;
  const HRESULT hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  unknown->Release();
  if (FAILED(hr)) return {};
  return Dispatch(dispatch);
}

}  // namespace

bool execute_menu_path(std::string_view program_id, std::string_view path) {
  std::vector<std::wstring> captions;
  if (!split_path(path, captions)) return false;
  ComApartment apartment;
  Dispatch server = running_object(program_id);
  if (!server) return false;
  Dispatch bars = fetch(server.get(), L"CommandBars", DISPATCH_PROPERTYGET);
  if (!bars) return false;
  Dispatch bar = fetch(bars.get(), L"ActiveMenuBar", DISPATCH_PROPERTYGET);
  if (!bar) return false;
  Dispatch control;
  for (std::size_t i = 0; i < captions.size(); ++i) {
    if (i > 0) {
      bar = fetch(control.get(), L"CommandBar", DISPATCH_PROPERTYGET);
      if (!bar) return false;
    }
    control = control_of(bar.get(), captions[i]);
    if (!control) return false;
  }
  std::vector<VARIANT> none;
  Variant ignored;
  return call(control.get(), L"Execute", DISPATCH_METHOD, none, ignored);
}

}  // namespace tav::menus

#endif  // _WIN32
