#include "stub/methods/jobmethods.h"

namespace stubframework::htmlui {

// The jobs' library is not part of the program yet: until it is, the pages find none of these
// methods (GetIDsOfNames answers DISP_E_UNKNOWNNAME), which they treat as a failed step.
void RegisterJobMethods(ExternalMethods& /*table*/) {}

}  // namespace stubframework::htmlui
