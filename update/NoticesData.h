// The embedded third-party notices: the resource table TalmNoticesData, generated at build time
// (cmake/Notices.cmake) with one entry, "THIRDPARTYNOTICES_txt" from "THIRD-PARTY-NOTICES.txt".
//
// These are the declarations of the generated table. The shared code declares them here rather
// than including the generated header, because the text is made from the shared code itself.
#pragma once

namespace TalmNoticesData
{
    // The resource names and the original file names, one element each.
    extern const char* namedResourceList[];
    extern const char* originalFilenames[];

    // The data and size of the resource called `resourceNameUTF8`; null and a size of 0 for any
    // other name, an empty one or null.
    const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);

    // The original file name of the resource called `resourceNameUTF8`; null for any other name.
    const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);
}
