// The running application's names as the configuration store uses them: the toolkit
// application's name, and the vendor and product names of the registered application facts.
#pragma once

#include <wx/string.h>

// The toolkit application's name ("Ampliora Zovadiz 7"); empty without an application object.
wxString scAppName();
// The application's vendor name ("Quillmark").
wxString scAppVendorName();
// The product name of the Product scope; empty in the setup program.
wxString scAppProductName();
