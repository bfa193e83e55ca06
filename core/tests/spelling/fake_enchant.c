/* Stand-ins for the enchant library, built three ways:
 *   FAKE_SCRIPTED   two dictionaries (en_US, de_DE), a negative check result, overlapping
 *                   suggestions and en_US listed twice;
 *   FAKE_NO_SUGGEST the same without enchant_dict_suggest;
 *   FAKE_NO_BROKER  a broker init that returns null.
 * Every call is appended, one line each, to the file named by DREVIK_FAKE_ENCHANT_LOG, and so
 * is the unloading of the library, so tests see what was asked and in which order things were freed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

#define EXPORT __attribute__((visibility("default")))

/* The entry points the spelling module looks up by name. */
typedef void (*list_callback)(const char*, const char*, const char*, const char*, void*);
EXPORT void* enchant_broker_init(void);
EXPORT void enchant_broker_free(void* b);
EXPORT void* enchant_broker_request_dict(void* b, const char* tag);
EXPORT void enchant_broker_free_dict(void* b, void* d);
EXPORT void enchant_broker_list_dicts(void* b, list_callback callback, void* user);
EXPORT int enchant_dict_check(void* d, const char* word, ssize_t length);
EXPORT char** enchant_dict_suggest(void* d, const char* word, ssize_t length, size_t* count);
EXPORT void enchant_dict_free_string_list(void* d, char** list);

static void note(const char* what, const char* a, const char* b, size_t b_length) {
  const char* path = getenv("DREVIK_FAKE_ENCHANT_LOG");
  if (path == NULL) return;
  FILE* f = fopen(path, "a");
  if (f == NULL) return;
  fputs(what, f);
  if (a != NULL) fprintf(f, " %s", a);
  if (b != NULL) {
    fputc(' ', f);
    fwrite(b, 1, b_length, f);
  }
  fputc('\n', f);
  fclose(f);
}

__attribute__((destructor)) static void unloaded(void) { note("unload", NULL, NULL, 0); }

struct dict {
  const char* tag;
  const char* known[3];
  const char* suggestions[3];
};

static struct dict dictionaries[2] = {
    {"en_US", {"alpha", "shared", NULL}, {"one", "two", NULL}},
    {"de_DE", {"beta", "shared", NULL}, {"two", "three", NULL}},
};
static int broker;

EXPORT void* enchant_broker_init(void) {
  note("init", NULL, NULL, 0);
#ifdef FAKE_NO_BROKER
  return NULL;
#else
  return &broker;
#endif
}

EXPORT void enchant_broker_free(void* b) { note(b == &broker ? "free_broker" : "free_broker of another", NULL, NULL, 0); }

EXPORT void* enchant_broker_request_dict(void* b, const char* tag) {
  (void)b;
  note("request", NULL, tag, strlen(tag));
  for (int i = 0; i < 2; ++i) {
    if (strcmp(tag, dictionaries[i].tag) == 0) return &dictionaries[i];
  }
  return NULL;
}

EXPORT void enchant_broker_free_dict(void* b, void* d) {
  (void)b;
  note("free_dict", ((struct dict*)d)->tag, NULL, 0);
}

EXPORT void enchant_broker_list_dicts(void* b, list_callback callback, void* user) {
  (void)b;
  callback("en_US", "fake", "a fake provider", "/nowhere", user);
  callback("de_DE", "fake", "a fake provider", "/nowhere", user);
  callback(NULL, "fake", "a fake provider", "/nowhere", user);
  callback("en_US", "other", "another fake provider", "/nowhere", user);
}

EXPORT int enchant_dict_check(void* d, const char* word, ssize_t length) {
  const struct dict* dict = d;
  note("check", dict->tag, word, (size_t)length);
  if ((size_t)length == 6 && memcmp(word, "broken", 6) == 0) return -1;
  for (int i = 0; dict->known[i] != NULL; ++i) {
    if (strlen(dict->known[i]) == (size_t)length && memcmp(word, dict->known[i], (size_t)length) == 0) return 0;
  }
  return 1;
}

#ifndef FAKE_NO_SUGGEST
EXPORT char** enchant_dict_suggest(void* d, const char* word, ssize_t length, size_t* count) {
  const struct dict* dict = d;
  note(*count == 0 ? "suggest" : "suggest with a count not set to 0", dict->tag, word, (size_t)length);
  if ((size_t)length == 4 && memcmp(word, "none", 4) == 0) return NULL;
  char** list = calloc(3, sizeof(char*));
  size_t n = 0;
  for (; dict->suggestions[n] != NULL; ++n) list[n] = strdup(dict->suggestions[n]);
  *count = n;
  return list;
}
#endif

EXPORT void enchant_dict_free_string_list(void* d, char** list) {
  note("free_list", ((struct dict*)d)->tag, NULL, 0);
  for (size_t i = 0; list[i] != NULL; ++i) free(list[i]);
  free(list);
}
