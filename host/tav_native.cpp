// tav: the native console host, linked directly against the engine.
#include "engine/host/host_entries.h"
#include "host/cli.h"

int main(int argc, char** argv) {
  tav::host::EngineEntries engine;
  engine.init = &DoDaDllInit;
  engine.process = &ProcessDaBatBuffer;
  engine.services = &DLLServices;
  try {
    return tav::host::run_cli(engine, argc, argv, {stdout, stderr});
  } catch (...) {
    return tav::host::report_escaped_exception(stderr);
  }
}
