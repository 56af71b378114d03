// Telling the browsers to hand qor12 links to the launcher without asking (-register).
//
// Until browser registration lands this is a seam: it logs that it is not available, changes
// no browser and returns 1 (a browser step failed).
#pragma once

// Registers the scheme with Firefox and Chrome; 0 when both steps succeeded, else 1.
int RegisterBrowsers();
