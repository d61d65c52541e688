#pragma once
// Known-answer checks of the SM3 and SM4 cores against the examples of their standards
// (GB/T 32905 A.1 and A.2; GB/T 32907 A.1 and A.2, the second one a million encryptions).
// Each answers 0 when every example gives the standard's result and 1 otherwise.
int Sm3SelfTest();
int Sm4SelfTest();
