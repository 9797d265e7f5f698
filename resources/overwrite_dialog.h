// Control identifiers of the overwrite question's dialog template.
#pragma once

#define TAV_WARN_REPLACE_LINE 201
#define TAV_WARN_TARGET 202
#define TAV_WARN_TARGET_INFO 203
#define TAV_WARN_WITH_LINE 204
#define TAV_WARN_SOURCE 205
#define TAV_WARN_SOURCE_INFO 206
#define TAV_WARN_ALL 301
#define TAV_WARN_NEWER 302
#define TAV_WARN_NEWER_ALL 303
#define TAV_WARN_OLDER 304
#define TAV_WARN_OLDER_ALL 305
#define TAV_WARN_SKIP 306
