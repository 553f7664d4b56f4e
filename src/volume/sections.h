// Time sections of a partition, its header save, and the writer's side of
// the ring: collisions, the write head, the switch when a partition is full.
#pragma once
#include <cstdint>

#include "volume/pdp.h"

constexpr uint32_t SECTION2_GAP = 256;         // clusters between head and section 2
constexpr uint32_t SAVE_EVERY_CLUSTERS = 512;  // the header is saved at least this often

// Writes the collision list (when changed) and the header; CORE_OK,
// VOL_NO_SECTOR when a sector cannot be obtained, VOL_WRITE_FAILED.
int save_pdp(pdp_t* pdp);
// Entries of the section array in use: 0 .. collision count + 1.
uint32_t sections_in_use(const pdp_t* pdp);
// Whether a time search takes the section in: it holds clusters, and its
// start time is not after its end time.
bool section_searchable(const time_section& s);
// Rebuilds the section array from the collision list (mount).
void build_sections(pdp_t* pdp);
// Refreshes the ends of the current section and of section 2.
void update_sections(pdp_t* pdp);
// start_time2 = start time of start_cluster2 when that is set.
void refresh_start_time2(pdp_t* pdp);
// Records a collision at the write head.
void set_collision(pdp_t* pdp, uint32_t old_end, uint32_t new_time);
// The head wrapped to the beginning: every section becomes section 2.
void restart_sections(pdp_t* pdp);
// Moves the head to a newly written cluster; the save's result, or 0.
int advance_write_head(pdp_t* pdp, uint32_t cluster);
// The work driver is full: wrap onto itself or pass on to the next driver.
void switch_partition(pdp_t* pdp);

// The times the sections take from the clusters at their ends: the start
// time of the file a cluster is part of and the cluster's end time. The
// file layer's directory area answers them and registers itself
// (file/dir.cpp) as the program starts; without it the times stay as they are.
struct cluster_times {
  int (*start_time)(pdp_t* pdp, uint32_t cluster, uint32_t* time);
  int (*end_time)(pdp_t* pdp, uint32_t cluster, uint32_t* time);
};
void set_cluster_times(const cluster_times* times);
