// The framework's own pictures among the application's resources: 'CURS' 128 (a bar that
// moves left and right), 'CURS' 129 (one that moves up and down), 'CURS' 130 (dragging
// the debugger's current-line marker) and the colour icon ('cicn') 134, that marker, a
// 16 x 16 arrow pointing right.
#pragma once

// Adds each of them to the application's resources unless a resource of that type and
// number is there already (a resource file read earlier wins).
void AddFrameworkResources();
