/* A shared library without the relation module's callback. */
int SomethingElse(void) { return 1; }
