// The view modules of the dispatcher, one line each.
#include "views/zmviews.h"

#include "views/ZmBTScan.h"
#include "views/ZmCGraph.h"
#include "views/ZmCP2PAdjust.h"
#include "views/ZmCPing.h"
#include "views/ZmCRadioFieldOptimization.h"
#include "views/ZmDHCP.h"
#include "views/ZmGuestport.h"
#include "views/ZmSLAmon.h"
#include "views/ZmSyslog.h"
#include "views/ZmUTMCFCategory.h"
#include "views/ZmUTMCFLog.h"
#include "views/ZmVCMCL.h"
#include "views/zmacc.h"
#include "views/ZmWIDS.h"
#include "views/zmactlog.h"
#include "views/zmfirewl.h"
#include "views/zmiperf.h"
#include "views/zmvpn.h"
#include "views/zmSMS.h"
#include "views/zmVolumeBudget.h"

// Calls one install function after another, so that the dispatcher knows the entry points of the
// views. The VPN call, for example, runs the generic table install and then sets its own open,
// supported and refresh entries. Nothing here finds views by itself: a new module needs its header
// above and its call in this list.
void xPluginViewsInstall()
{
    BTScanInstall();
    SLAmonInstall();
    xGraphInstall();
    xPingInstall();
    ActivityLogInstallKind();
    SyslogInstall();
    FwInstall();
    FWIPv6Install();
    iPerfInstall();
    VpnInstall();
    xRadioFieldOptiInstall();
    DHCPInstall();
    VCMCLInstall();
    AccInstall();
    xP2PAdjustInstall();
    CFCatInstall();
    CFLogInstall();
    VolumeBudgetInstall();
    SMSInstall();
    WIDSInstall();
    GuestportInstall();
}
