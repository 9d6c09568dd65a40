/* The floor of the benchmark: the time ISA-L's fastest Deflate level takes,
 * on one core, to compress a worksheet's uncompressed text. Nothing that
 * writes a compressed workbook of that text can be faster than this on one
 * core, whatever it does to produce the text.
 *
 * usage: floor FILE [REPETITIONS]
 * prints one JSON object: the median and every time in seconds, input and
 * output sizes. */
#define _POSIX_C_SOURCE 200809L
#include <isa-l/igzip_lib.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static int by_value(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static unsigned char* read_file(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* data = malloc(n > 0 ? (size_t)n : 1);
    if (data && fread(data, 1, (size_t)n, f) != (size_t)n) {
        free(data);
        data = NULL;
    }
    fclose(f);
    *size = (size_t)n;
    return data;
}

/* One whole raw Deflate stream of `in` into `out`; returns the output size. */
static size_t compress_once(const unsigned char* in, size_t size, unsigned char* out, size_t room,
                            unsigned char* level_buf) {
    struct isal_zstream s;
    isal_deflate_init(&s);
    s.level = 1;
    s.level_buf = level_buf;
    s.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    s.gzip_flag = IGZIP_DEFLATE;
    s.end_of_stream = 1;
    s.flush = NO_FLUSH;
    s.next_in = (uint8_t*)in;
    s.avail_in = (uint32_t)size;
    s.next_out = out;
    s.avail_out = (uint32_t)room;
    if (isal_deflate(&s) != COMP_OK || s.internal_state.state != ZSTATE_END) return 0;
    return s.total_out;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE [REPETITIONS]\n", argv[0]);
        return 2;
    }
    int reps = argc > 2 ? atoi(argv[2]) : 5;
    if (reps < 1) reps = 1;
    size_t size = 0;
    unsigned char* in = read_file(argv[1], &size);
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    size_t room = size + size / 8 + 65536;
    unsigned char* out = malloc(room);
    unsigned char* level_buf = malloc(ISAL_DEF_LVL1_DEFAULT);
    double* times = malloc(sizeof(double) * (size_t)reps);
    if (!out || !level_buf || !times) return 1;
    memset(out, 0, room); /* fault the pages in before timing */

    size_t compressed = 0;
    for (int r = 0; r < reps; ++r) {
        double t0 = now();
        compressed = compress_once(in, size, out, room, level_buf);
        times[r] = now() - t0;
        if (compressed == 0) {
            fprintf(stderr, "compression failed\n");
            return 1;
        }
    }
    double* sorted = malloc(sizeof(double) * (size_t)reps);
    memcpy(sorted, times, sizeof(double) * (size_t)reps);
    qsort(sorted, (size_t)reps, sizeof(double), by_value);
    double median = reps % 2 ? sorted[reps / 2] : (sorted[reps / 2 - 1] + sorted[reps / 2]) / 2;

    printf("{\"seconds\": %.6f, \"times\": [", median);
    for (int r = 0; r < reps; ++r) printf("%s%.6f", r ? ", " : "", times[r]);
    printf("], \"input_bytes\": %zu, \"output_bytes\": %zu}\n", size, compressed);
    free(sorted);
    free(times);
    free(level_buf);
    free(out);
    free(in);
    return 0;
}
