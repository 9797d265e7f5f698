// Menu commands through a running automation server: this program registers a small server of
// its own in the running object table (a menu bar with submenus, reached by the names the
// interpreter asks for), runs scripts inside the library that walk it, and checks which
// control was executed and that every object handed out was released again.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/cli.h"
#include "tests/windows/checks.h"
#include "tests/windows/inside_library.h"

namespace {

using tav::test::check;
using tav::test::check_eq;
using tav::test::expect;

// The program ID is registered to point at the CLSID text below. kClsid is the class under which
// the server object is put in the running object table.
const wchar_t kProgId[] = L"TavTest.MenuServer";
const wchar_t kClsidText[] = L"{6C1A3E52-94B0-4D2B-9E61-2F0D7A4C8B15}";
const CLSID kClsid = {0x6c1a3e52, 0x94b0, 0x4d2b, {0x9e, 0x61, 0x2f, 0x0d, 0x7a, 0x4c, 0x8b, 0x15}};

// Each node's children are the controls of the menu it opens, and an empty `children` list means a
// plain control.
struct MenuNode {
  std::wstring caption;
  std::vector<MenuNode> children;
};

// The root's caption is empty. The Tools captions of 200 and 201 characters test the length limit
// on captions.
const MenuNode kMenuBar{L"",
                        {{L"File", {{L"Open", {}}, {L"Recent", {{L"First", {}}, {L"Second", {}}}}}},
                         {L"Edit", {{L"Copy", {}}, {L"Paste", {}}}},
                         {L"Tools", {{std::wstring(200, L'x'), {}}, {std::wstring(201, L'y'), {}}}}}};

int g_live = 0;             // objects handed out and not yet released
std::wstring g_executed;    // the captions of the executed controls, each followed by ";"

// An object's kind decides which member answers. Server leads through CommandBars to Bars,
// ActiveMenuBar to Bar, Controls to Controls, and Item(name) to Control. A Control with children
// leads through CommandBar back to a Bar. Any other pairing answers DISP_E_MEMBERNOTFOUND.
enum class Kind { kServer, kBars, kBar, kControls, kControl };
// The values run from 1 to 6 in the order of the names in GetIDsOfNames, which returns index + 1.
enum Member : DISPID { kCommandBars = 1, kActiveMenuBar, kControls, kItem, kCommandBar, kExecute };

// Each object counts itself in g_live from construction to deletion and starts with one reference,
// which belongs to whoever receives it.
class FakeObject : public IDispatch {
 public:
  FakeObject(Kind kind, const MenuNode* node) : kind_(kind), node_(node) { ++g_live; }
  virtual ~FakeObject() { --g_live; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // The count is copied before a possible delete, so nothing is read from a freed object.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }
  // Reporting no type information leaves callers only GetIDsOfNames and Invoke.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Only one name is resolved at a time, and case is ignored, so "controls" gives 3.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    static const wchar_t* const kNames[] = {L"CommandBars", L"ActiveMenuBar", L"Controls",
                                            L"Item",        L"CommandBar",    L"Execute"};
    if (count != 1) return E_INVALIDARG;
    for (int i = 0; i < 6; ++i) {
      if (_wcsicmp(names[0], kNames[i]) == 0) {
        ids[0] = i + 1;
        return S_OK;
      }
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  // The call flags are ignored, so a property get and a method call reach the same member.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO*, UINT*) override {
    switch (id) {
      case kCommandBars:
        return kind_ == Kind::kServer ? give(result, Kind::kBars, node_) : DISP_E_MEMBERNOTFOUND;
      case kActiveMenuBar:
        return kind_ == Kind::kBars ? give(result, Kind::kBar, node_) : DISP_E_MEMBERNOTFOUND;
      case kControls:
        return kind_ == Kind::kBar ? give(result, Kind::kControls, node_) : DISP_E_MEMBERNOTFOUND;
      case kItem:
        return kind_ == Kind::kControls ? item(params, result) : DISP_E_MEMBERNOTFOUND;
      case kCommandBar:
        // A control without children has no menu, which is why "File|Open|Deeper" must fail.
        if (kind_ != Kind::kControl || node_->children.empty()) return DISP_E_MEMBERNOTFOUND;
        return give(result, Kind::kBar, node_);
      case kExecute:
        if (kind_ != Kind::kControl) return DISP_E_MEMBERNOTFOUND;
        g_executed += node_->caption + L";";
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  // The new object's single reference passes to the caller through the VARIANT, and g_live stays
  // above zero until the caller releases it.
  static HRESULT give(VARIANT* result, Kind kind, const MenuNode* node) {
    if (!result) return E_INVALIDARG;
    VariantInit(result);
    result->vt = VT_DISPATCH;
    result->pdispVal = new FakeObject(kind, node);
    return S_OK;
  }
  // Exactly one BSTR argument is accepted. Captions are matched without regard to case, and no
  // match gives E_INVALIDARG, so no control is executed.
  HRESULT item(DISPPARAMS* params, VARIANT* result) {
    if (!params || params->cArgs != 1 || params->rgvarg[0].vt != VT_BSTR) return DISP_E_BADPARAMCOUNT;
    for (const MenuNode& child : node_->children)
      if (_wcsicmp(child.caption.c_str(), params->rgvarg[0].bstrVal) == 0)
        return give(result, Kind::kControl, &child);
    return E_INVALIDARG;
  }

  ULONG refs_ = 1;
  Kind kind_;
  const MenuNode* node_;
};

// Writes the CLSID text as the default value of the key. sizeof includes the terminating wide
// null, which REG_SZ data carries.
bool register_program_id() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, L"TavTest.MenuServer\\CLSID", 0, nullptr, 0, KEY_WRITE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const LONG r = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kClsidText),
                                sizeof kClsidText);
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

}  // namespace

int main() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string dir = std::string(temp) + "tav_menu_automation_test\\";
  CreateDirectoryA(dir.c_str(), nullptr);
  if (!check(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)), "COM starts"))
    return tav::test::summary();
  tav::host::EngineEntries engine;
  if (check(tav::test::load_library_engine(engine), "the library loads into the test") &&
      check(register_program_id(), "the test server's program id is registered")) {
    // This run happens before the server is in the running object table, so the program ID
    // resolves but nothing is running.
    std::string out = tav::test::run_inside(
        engine, dir, "idle",
        "ErrorMode(@OFF)\n"
        "r = SendMenusToEx(\"\", \"File|Open\", \"TavTest.MenuServer\", 1, 0)\n"
        "e = LastError()\n");
    expect(out, "e\tINT\t1316", "a registered server that is not running");
    // main owns this first reference and releases it at the end.
    auto* server = new FakeObject(Kind::kServer, &kMenuBar);
    DWORD cookie = 0;
    // A strong registration keeps its own reference until RevokeActiveObject.
    const HRESULT registered = RegisterActiveObject(server, kClsid, ACTIVEOBJECT_STRONG, &cookie);
    // Some Wine prefixes run without the RPC service that keeps the running object table; the
    // walk cannot be followed there, which is said rather than counted as a pass.
    const bool no_table = registered == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
    if (no_table) std::printf("skipped: no running object table on this system\n");
    if (!no_table &&
        check(SUCCEEDED(registered), "the test server is in the running object table (" +
                                         std::to_string(static_cast<unsigned long>(registered)) +
                                         ")")) {
      out = tav::test::run_inside(
          engine, dir, "menus",
          "a = SendMenusToEx(\"\", \"File|Recent|Second\", \"TavTest.MenuServer\", 1, 0)\n"
          "b = SendMenusToEx(\"\", \" edit |\tpaste\t\", \"TavTest.MenuServer\", 1, 0)\n"
          "ErrorMode(@OFF)\n"
          "SendMenusToEx(\"\", \"File|Nothing\", \"TavTest.MenuServer\", 1, 0)\n"
          "c = LastError()\n"
          "SendMenusToEx(\"\", \"File|Open|Deeper\", \"TavTest.MenuServer\", 1, 0)\n"
          "d = LastError()\n"
          "SendMenusToEx(\"\", \"File||Open\", \"TavTest.MenuServer\", 1, 0)\n"
          "e = LastError()\n"
          "ErrorMode(@CANCEL)\n"
          "f = SendMenusToEx(\"\", \"Tools|\" : StrFill(\"x\", 200), \"TavTest.MenuServer\", 1, 0)\n"
          "ErrorMode(@OFF)\n"
          "SendMenusToEx(\"\", \"Tools|\" : StrFill(\"y\", 201), \"TavTest.MenuServer\", 1, 0)\n"
          "g = LastError()\n");
      expect(out, "a\tINT\t1", "a control in a submenu of a submenu");
      expect(out, "b\tINT\t1", "captions with blanks and tabs around them, in other case");
      expect(out, "c\tINT\t1316", "a caption the menu does not have");
      expect(out, "d\tINT\t1316", "a path that goes on below a control without a menu");
      expect(out, "e\tINT\t1316", "an empty caption between two bars");
      expect(out, "f\tINT\t1", "a caption of 200 characters");
      expect(out, "g\tINT\t1316", "a caption of 201 characters is refused");
      // Only the lookups expected to succeed, a, b and f, may have run Execute.
      check(g_executed == L"Second;Paste;" + std::wstring(200, L'x') + L";",
            "exactly the controls reached were executed");
      RevokeActiveObject(cookie, nullptr);
    }
    // Cutting the server's external connections before main's own Release lets g_live reach 0 if
    // the interpreter released everything it was handed.
    CoDisconnectObject(server, 0);
    server->Release();
    check_eq(g_live, 0, "every object handed to the interpreter was released");
    // The registered program ID is removed again, whatever the checks gave.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgId);
  }
  CoUninitialize();
  return tav::test::summary();
}
