// go-decode: decodes a notification file with the standard encoding/json
// into structs holding the members the tray program reads, the way a Go
// client of the daemon would, and prints the time of one decode.
//
//	go-decode -input FILE [-n RUNS]
//
// Output (one line): "go_decode best_ns=N median_ns=N runs=N peers=N".
package main

import (
	"encoding/hex"
	"encoding/json"
	"errors"
	"flag"
	"fmt"
	"net/netip"
	"os"
	"sort"
	"strings"
	"time"
)

// NodePublic is a node's public key, written "nodekey:" and 64 hex digits.
type NodePublic [32]byte

func (k *NodePublic) UnmarshalText(b []byte) error {
	s := string(b)
	if !strings.HasPrefix(s, "nodekey:") {
		return errors.New("key hex has wrong prefix")
	}
	s = s[len("nodekey:"):]
	if len(s) != 64 {
		return errors.New("key hex has wrong size")
	}
	_, err := hex.Decode(k[:], []byte(s))
	return err
}

// PrivateKey is a private key, written "privkey:" and 64 hex digits.
type PrivateKey [32]byte

func (k *PrivateKey) UnmarshalText(b []byte) error {
	s := string(b)
	if !strings.HasPrefix(s, "privkey:") || len(s) != len("privkey:")+64 {
		return errors.New("bad private key")
	}
	_, err := hex.Decode(k[:], []byte(s[len("privkey:"):]))
	return err
}

type Hostinfo struct {
	Hostname   string `json:",omitempty"`
	ShareeNode bool   `json:",omitempty"`
	OS         string `json:",omitempty"`
}

type Node struct {
	ID                   int64
	StableID             string
	Name                 string
	User                 int64
	Key                  NodePublic
	Addresses            []netip.Prefix
	AllowedIPs           []netip.Prefix
	Hostinfo             Hostinfo
	Online               *bool      `json:",omitempty"`
	LastSeen             *time.Time `json:",omitempty"`
	Capabilities         []string   `json:",omitempty"`
	ComputedName         string     `json:",omitempty"`
	ComputedNameWithHost string     `json:",omitempty"`
}

type UserProfile struct {
	ID            int64
	LoginName     string
	DisplayName   string
	ProfilePicURL string
}

type NetworkMap struct {
	SelfNode     *Node
	Expiry       time.Time
	Addresses    []netip.Prefix
	Peers        []*Node
	User         int64
	UserProfiles map[int64]UserProfile
}

type Persist struct {
	PrivateNodeKey PrivateKey
	LoginName      string
}

type Prefs struct {
	ControlURL             string
	RouteAll               bool
	AllowSingleHosts       bool
	ExitNodeID             string
	ExitNodeIP             netip.Addr
	ExitNodeAllowLANAccess bool
	CorpDNS                bool
	RunSSH                 bool
	WantRunning            bool
	LoggedOut              bool
	ShieldsUp              bool
	AdvertiseTags          []string
	Hostname               string
	NotepadURLs            bool
	ForceDaemon            bool `json:",omitempty"`
	Egg                    bool `json:",omitempty"`
	AdvertiseRoutes        []netip.Prefix
	NoSNAT                 bool
	NetfilterMode          int
	OperatorUser           string `json:",omitempty"`
	ProfileName            string `json:",omitempty"`
	Persist                *Persist `json:"Config"`
}

type EngineStatus struct {
	RBytes, WBytes int64
	NumLive        int
}

type ClientVersion struct {
	RunningLatest bool   `json:",omitempty"`
	LatestVersion string `json:",omitempty"`
	Notify        bool   `json:",omitempty"`
	NotifyURL     string `json:",omitempty"`
	NotifyText    string `json:",omitempty"`
}

type Notify struct {
	Version       *string
	ErrMessage    *string
	LoginFinished *struct{}
	State         *int
	Prefs         *Prefs
	NetMap        *NetworkMap
	Engine        *EngineStatus
	BrowseToURL   *string
	BackendLogID  *string
	FilesWaiting  *struct{}      `json:",omitempty"`
	LocalTCPPort  *uint16        `json:",omitempty"`
	ClientVersion *ClientVersion `json:",omitempty"`
}

func main() {
	input := flag.String("input", "", "notification file")
	runs := flag.Int("n", 15, "decodes to time")
	flag.Parse()
	data, err := os.ReadFile(*input)
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	var times []time.Duration
	peers := 0
	for i := 0; i < *runs+1; i++ {
		var n Notify
		start := time.Now()
		err := json.Unmarshal(data, &n)
		d := time.Since(start)
		if err != nil {
			fmt.Fprintln(os.Stderr, "decode:", err)
			os.Exit(1)
		}
		if n.NetMap != nil {
			peers = len(n.NetMap.Peers)
		}
		if i > 0 { // the first run warms the reflection caches
			times = append(times, d)
		}
	}
	sort.Slice(times, func(a, b int) bool { return times[a] < times[b] })
	fmt.Printf("go_decode best_ns=%d median_ns=%d runs=%d peers=%d\n",
		times[0].Nanoseconds(), times[len(times)/2].Nanoseconds(), len(times), peers)
}
