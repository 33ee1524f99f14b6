#pragma once
// The robust mode's tuning: every value its model, filters and searches are
// set by, in one place, each with what it gates and what chose it.
//
// "Pooled" figures are the accuracy harness's (bench/accuracy.py) over the 15
// reference sequences: P@20, the share of frames within 20 pixels of the
// target's centre, and AUC, the success rate over box overlaps. Where the
// history records no measurement for a value, its note says so: such a value
// came with the part it belongs to and has not been measured on its own
// since; change one only with the harness run before and after.

// In a namespace of their own: the learned mode names its thresholds alike.
namespace robust_tuning {

// ---- Acceptance and loss ----------------------------------------------------
// A match's trust is its template correlation (while tracked, that
// correlation's share of its running level) times the share of each level
// below that it reaches (1 at or above the level, falling linearly to 0).

// Trust below which a tracked target is lost (state 2 to 3). Set with the
// mode's first version, on the template's correlation alone (about 0.9 on a
// steady target, below 0.45 once the box no longer holds it); not measured since.
constexpr double kLossConfidence = 0.45;
// Trust a lost target's find needs to be tracked again (state 3 to 2). Set
// with the mode's first version; not measured since.
constexpr double kFindConfidence = 0.6;
// The filter's peak, its sharpness and the better reference appearance's
// correlation (each against its running level, the last absolute) below which
// a match is trusted less. Set with the trust that falls with them; no
// figures recorded.
constexpr double kPeakLevel = 0.6;
constexpr double kSharpnessLevel = 0.45;
constexpr double kReferenceLevel = 0.5;
// The template's correlation against its own running level below which a
// tracked match is trusted less. Chosen when that level replaced the absolute
// correlation: blurred and deforming targets whose template never matches
// closely were called lost on their second frame; no figures recorded.
constexpr double kLikenessLevel = 0.7;
// Trust from which a match teaches the model, and from which it is verified
// (feeds the verified appearance and the running levels). Set with the trust,
// so that only sure matches teach; no figures recorded.
constexpr double kLearnConfidence = 0.55;
constexpr double kVerifiedConfidence = 0.75;
// How far the reference appearances must agree above the background's best
// look-alike before a wider search's match may take over from a weak one, or
// a lost target be found again. Set with the look-alike measure; no figures
// recorded.
constexpr double kDistractorMargin = 0.1;
// What a target found again must show of its reference appearances (and at
// least kDistractorMargin above the best look-alike). Set with the whole-frame
// search for a lost target; no figures recorded.
constexpr double kRefindReference = 0.7;
// What the filter's peak and sharpness shares, multiplied, must reach where a
// lost target is found again. Chosen on false finds: David after its change of
// light and car14 on a look-alike were taken as found where the filter did
// not answer.
constexpr double kRefindFilter = 0.5;
// Weight of the newest response in the running levels once more than
// 1 / kLevelRate responses were taken (their plain mean before). Set with the
// levels; no figures recorded.
constexpr double kLevelRate = 0.05;

// ---- Prediction -------------------------------------------------------------

// The scene shift is measured on frames reduced to this scale. A quarter at
// first; an eighth since the colour template and the on-demand pyramid; no
// figures recorded. The smallest frame follows from it.
constexpr double kSceneScale = 0.125;
// A weaker phase-correlation peak than this is taken as no scene shift. Set
// with the mode's first version; not measured since.
constexpr double kSceneMinResponse = 0.05;
// A scene shift or an own motion larger than this share of the box's long
// side also tries the other motion's prediction. Set with the mode's first
// version; not measured since.
constexpr double kFollowedShare = 0.25;
// Weight of the newest measurement in the smoothed motions. Set with the
// mode's first version; not measured since.
constexpr double kMotionGain = 0.5;
// The least frame side: the scene shift's reduced frames need two pixels a
// side, and the least box must fit. Measured: the library aborted on frames
// of 9, 10 and 11 a side.
constexpr int kSmallestSide = 12;

// ---- Template and its searches ----------------------------------------------

// Feature pixels on the template's long side, and the most a small box is
// enlarged to reach them. Set with the mode's first version; not measured since.
constexpr int kFeatureSide = 32;
constexpr double kMaxUpsample = 2.0;
// Smallest box side the model keeps, frame pixels (also the least start box
// orbivex-track takes). Set with the mode's first version.
constexpr double kMinBoxSide = 8.0;
// The least frame's reduction keeps more than one pixel a side; it holds the least box.
static_assert(kSmallestSide * kSceneScale >= 1.5 && kSmallestSide >= kMinBoxSide);
// Spread of the template's centre weighting, in template sizes. Set with the
// colour template; no figures recorded.
constexpr double kWeightSpread = 0.5;
// The running template's blend weight (0.1 before the colour template), and
// the verified appearance's. No figures recorded.
constexpr double kBlend = 0.2;
constexpr double kVerifiedBlend = 0.05;
// Share of a measured size (or shape) change taken per frame. Raised from 0.7
// with the 4 % size steps: the box keeps up with a target that doubles in 20
// frames; pooled P@20 0.703, AUC 0.473 with both.
constexpr double kSizeGain = 0.85;
// A size change must beat the unchanged size by this factor to be taken. Set
// with the mode's first version; not measured since.
constexpr double kScalePenalty = 0.995;
// The tracked search (the first appearance's, for a weak match): pad in
// template sizes, the sizes tried, the distance penalty (0.3 before the
// colour template). No figures recorded.
constexpr double kTrackPad = 1.0;
constexpr double kTrackSmaller = 0.93;
constexpr double kTrackLarger = 1.075;
constexpr double kTrackDistancePenalty = 0.5;
// The lost search around the prediction: pad, sizes, and its detail (half,
// for its cost: a search costs the square of its width). Set with the mode's
// first version, the detail with the scene tests; no figures recorded.
constexpr double kFindPad = 4.0;
constexpr double kFindSmaller = 0.8;
constexpr double kFindLarger = 1.25;
constexpr double kFindDetail = 0.5;
// Pad of the template's correlation where a match was already found (its
// confidence, its references, the hold to the first appearance), in template
// sizes. Set with the correlation filter; not measured since.
constexpr double kConfirmPad = 0.15;
// One region of the lost target's whole-frame scan: feature pixels on its
// long side, at this detail. Set with the scan; no figures recorded.
constexpr double kScanSide = 160;
constexpr double kScanDetail = 0.5;

// ---- Pyramid ----------------------------------------------------------------

// The pyramid halves a level only while its shorter side has at least this
// many pixels, and widens a patch's footprint by this many level pixels (the
// warp rounds its source positions). Set when the halvings became computed
// on demand: same patches bit for bit, step cost 0.209 to 0.188 of CSRT's update.
constexpr int kSmallestHalved = 64;
constexpr double kSampleMargin = 2.0;

// ---- Correlation filter -----------------------------------------------------

// Cell features: cell side in pixels, orientation bins, and the clip of a
// normalised bin (one strong edge must not drown the rest of its cell). Set
// with the filter (pooled P@20 0.612 to 0.615, AUC 0.374 to 0.462 against the
// template alone); the values themselves not varied.
constexpr int kCellSide = 4;
constexpr int kOrientations = 9;
constexpr float kClip = 0.4f;
// The filter's view: the box widened by kFilterPad box sizes a side, sampled
// to about kFilterSide feature pixels square, at most kFilterUpsample times
// enlarged; the wanted response's spread in target sizes; the regularisation
// (frequencies with little energy are not amplified into noise).
// Set with the filter (the figures above); not varied since.
constexpr double kFilterPad = 0.75;
constexpr double kFilterSide = 96;
constexpr double kFilterUpsample = 4;
constexpr double kFilterSpread = 0.1;
constexpr double kLambda = 1e-2;
// The filters' learning rate: 0.02 first, 0.05 with the size filter (pooled
// P@20 0.615 to 0.723 with both), 0.03 with the mask below; no figures for the last.
constexpr double kFilterRate = 0.03;
// The filter is held to the box widened by this share of its size a side (a
// margin for a box drawn a little tight), solved in kMaskSteps steps from
// penalty kMaskPenalty growing kMaskPenaltyGrowth times a step. Set with the
// mask; no figures recorded.
constexpr double kTargetMaskPad = 0.2;
constexpr int kMaskSteps = 4;
constexpr double kMaskPenalty = 5;
constexpr double kMaskPenaltyGrowth = 3;

// ---- Size and shape filters -------------------------------------------------

// kSizes sizes kSizeStep apart about the box's own, each sampled to about
// kSizeArea feature pixels, with the wanted response's spread in sizes. Set
// with the size filter (pooled P@20 0.615 to 0.723); the step raised from 3 %
// to 4 % with kSizeGain (the figures there).
constexpr int kSizes = 13;
constexpr double kSizeStep = 1.04;
constexpr double kSizeArea = 512;
constexpr double kSizeSpread = 1.0;
// kShapes widths against heights kShapeStep apart, the area kept. Set with
// the shape filter; no figures recorded.
constexpr int kShapes = 9;
constexpr double kShapeStep = 1.12;

// ---- Held to the first appearance -------------------------------------------

// Where the first appearance agrees at least kFirstAgreement, it pulls the
// match kFirstPull of the way to its own place and sets the size and the shape
// change, tried kFirstSizeStep either side: the template and the filters
// learn from their own matches, and a slow target was left behind a fraction
// of a filter cell at a time. No figures recorded.
constexpr double kFirstAgreement = 0.8;
constexpr double kFirstPull = 0.5;
constexpr double kFirstSizeStep = 1.03;

// ---- The background's best look-alike ---------------------------------------

// Searched over the surroundings kDistractorPad template sizes a side, and
// over the whole frame at kLookAlikeDetail and at most kLookAlikeSide samples
// on its long side, its kLookAlikes best places checked at full detail over
// kLookAlikeCheckPad template sizes. Set with the look-alike measure; no
// figures recorded.
constexpr double kDistractorPad = 2.0;
constexpr double kLookAlikeDetail = 0.5;
constexpr double kLookAlikeSide = 512;
constexpr int kLookAlikes = 5;
constexpr double kLookAlikeCheckPad = 0.25;

}  // namespace robust_tuning
