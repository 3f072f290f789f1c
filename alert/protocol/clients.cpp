#include "alert/protocol/bindings.h"
#include "alert/protocol/client.h"

// Both clients' forms compile from the one source.
template class alert::AlertClient<alert::DosBinding>;
template class alert::AlertClient<alert::WindowsBinding>;
