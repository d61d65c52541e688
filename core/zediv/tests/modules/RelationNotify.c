/* A relation module for the tests: every event adds one to the int the object points to. */
int ClientNotify(const char* event, void* engine, void* object) {
  (void)event;
  (void)engine;
  if (object != 0) ++*(int*)object;
  return 0;
}
