/*
 * Defines the shared window pointers, which stay null until a window is assigned.
 */
#include "Forms.h"

namespace Pellory {

TForm1* Form1 = nullptr;
TForm2* Form2 = nullptr;
TForm3* Form3 = nullptr;
TForm4* Form4 = nullptr;
TForm8* Form8 = nullptr;
TForm9* Form9 = nullptr;
TForm10* Form10 = nullptr;
TForm11* Form11 = nullptr;

} // namespace Pellory
