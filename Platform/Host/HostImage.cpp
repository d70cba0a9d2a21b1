// SPDX-License-Identifier: BSD-2-Clause-Patent
// The host image is the driver's archive linked whole into a shared object;
// HostImage.map keeps its exports to what firmware sees of an image (the entry)
// plus the seam and the patchable build settings that the virtual board sets
// after loading, as a patch tool would on a real image.
