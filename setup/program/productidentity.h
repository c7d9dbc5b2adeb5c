// The product identity compiled into the setup program.
#pragma once

inline constexpr char siProductName[] = "Ampliora Zovadiz 7";
inline constexpr char siVendorName[] = "Quillmark";
inline constexpr char siProductVersion[] = "7.1.0";
inline constexpr char siProductFamilyName[] = "Ampliora Zovadiz";
// Empty: the product name is used.
inline constexpr char siDisplayName[] = "";
inline constexpr int siProductId = 12;
// What the vendor writes as the uninstall entry's publisher.
inline constexpr char siPublisherName[] = "Quillmark Ltd.";
// The vendor's support page, written as the uninstall entry's help link.
inline constexpr char siSupportAddress[] = "https://www.quillmark.example/support/";
