// The program's windows, created once at start-up and kept for the whole run,
// reachable by their names as a Windows forms program's globals are.
#pragma once

namespace Pellory {

class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm8;
class TForm9;
class TForm10;
class TForm11;

extern TForm1* Form1;
extern TForm2* Form2;
extern TForm3* Form3;
extern TForm4* Form4;
extern TForm8* Form8;
extern TForm9* Form9;
extern TForm10* Form10;
extern TForm11* Form11;

} // namespace Pellory
