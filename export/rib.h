#pragma once
// The RenderMan Interface client in one include: types and tokens, the
// output context, declarations and parameter lists, options, error
// handlers and archive records.
#include "export/rib_archive_record.h"
#include "export/rib_binding.h"
#include "export/rib_context.h"
#include "export/rib_declarations.h"
#include "export/rib_errors.h"
#include "export/rib_options.h"
#include "export/rib_requests.h"
