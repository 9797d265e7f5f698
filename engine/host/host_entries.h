// The entries that hosts call: exported undecorated from QLNDLL44.dll with the C calling
// convention, linked directly by the native host. Window and memory handles travel as 32-bit
// values (uintptr_t where the value may be an address).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && defined(TAV_BUILDING_DLL)
#define TAV_EXPORT __declspec(dllexport)
#else
#define TAV_EXPORT
#endif
#if defined(_WIN32)
#define TAV_CDECL __cdecl
#else
#define TAV_CDECL
#endif

extern "C" {

// type 0: version check; 1: create an instance; 2: attach the variable table; 3: attach the
// string heap; 99: shut the instance down.
TAV_EXPORT std::int32_t TAV_CDECL DoDaDllInit(std::uintptr_t hwnd, std::uintptr_t state_handle,
                                              std::uintptr_t a, std::int32_t type,
                                              std::uintptr_t b, const char* text1,
                                              const char* text2);

// Prepares and runs the script held in the movable block `script_handle`.
TAV_EXPORT std::int32_t TAV_CDECL ProcessDaBatBuffer(std::uintptr_t hwnd,
                                                     std::uintptr_t state_handle,
                                                     std::uintptr_t script_handle,
                                                     void* extender_handle,
                                                     void* extender_table);

// Services for hosts and extenders; see docs/host-interface.md for the numbers.
TAV_EXPORT std::int32_t TAV_CDECL DLLServices(std::uintptr_t state_handle, std::int32_t service,
                                              char* text1, char* text2, std::int32_t number,
                                              void* pointer);

// Makes an array for a companion module: `result` (a Value record) becomes an ARRAY of the sizes
// given, all elements uninitialised; sizes after the first `count` are taken as 0. Returns -1
// with the error number set in the instance, 0 for the empty array, 1 otherwise.
TAV_EXPORT std::int32_t TAV_CDECL CreateMyArray(std::uintptr_t state_handle, void* result,
                                                std::uint32_t size1, std::uint32_t size2,
                                                std::uint32_t size3, std::uint32_t size4,
                                                std::uint32_t size5, std::int32_t tag,
                                                std::int32_t count);
}

namespace tav {

// Result of type 0 for an accepted interface version.
inline constexpr std::int32_t kInterfaceAccepted = 0xFED8;
// Result of type 1.
inline constexpr std::int32_t kInitResult = 76;
// Size of the state block a host must allocate (zero-filled). Generous, so later engine versions
// can grow the block without changing hosts.
inline constexpr std::uint32_t kStateBlockSize = 4096;

// The beginning of the host's state block: the two fields hosts may read, then the engine's
// own record.
struct StateBlock {
  std::uint32_t magic;
  std::int16_t final_error;
  std::int16_t reserved;
  std::int32_t completion;
  std::uint32_t check;  // kStateMagic XOR the low bits of `instance`: a stale block fails it
  struct InterpreterState* instance;
};
inline constexpr std::uint32_t kStateMagic = 0x53564154;  // "TAVS"
// Hosts read the outcome fields at these offsets in every build; only the pointer's size differs
// between 32-bit and 64-bit hosts.
static_assert(offsetof(StateBlock, final_error) == 4);
static_assert(offsetof(StateBlock, completion) == 8);
static_assert(offsetof(StateBlock, check) == 12);
static_assert(offsetof(StateBlock, instance) == 16);
static_assert(sizeof(StateBlock) == 16 + sizeof(void*));

// Implementer services of DLLServices used by our hosts.
namespace service {
inline constexpr int kAssignText = 1;     // variable text1 = text2
inline constexpr int kValueText = 2;      // value of text1 as text into text2, at most number
inline constexpr int kAssignInt = 3;      // variable text1 = number (INT)
inline constexpr int kFinalError = 4;
inline constexpr int kCompletion = 5;
inline constexpr int kMessageText = 6;    // message `number` into pointer (1024 bytes)
inline constexpr int kSlotName = 8;       // name of slot `number` of frame 0 into text2 (32 b.)
inline constexpr int kTypeName = 9;       // type name of variable text1 into pointer, at most number
inline constexpr int kScriptPath = 10;
// "file TAB line TAB text TAB number" of the last reported error
inline constexpr int kErrorLocation = 12;    // the main script's path becomes text1
inline constexpr int kParseData = 11;
inline constexpr int kLineBudget = 14;  // a run may execute at most `number` lines (-1: no limit)
// the next ProcessDaBatBuffer takes the first `number` bytes of its block as the script, NUL
// bytes included (-1: up to the first NUL)
inline constexpr int kScriptLength = 15;
inline constexpr int kQuietMode = 23;
inline constexpr int kLastSuppressedBox = 25;
inline constexpr int kVariableCount = 29;
inline constexpr int kIncludeFlags = 39;
inline constexpr int kHeapAddress = 41;
inline constexpr int kHeapCopy = 42;
inline constexpr int kVariableText = 45;
inline constexpr int kAddErrorInfo = 47;
inline constexpr int kOwnerWindow = 48;
inline constexpr int kOpenFile = 53;  // `number` when a script holds it as an open file, else 0
}  // namespace service

}  // namespace tav
